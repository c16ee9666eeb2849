// The calendar module's kernels where no spreadsheet serves as oracle:
// actual/actual and the February rules of the 30/360 bases, serials and
// epoch seconds at their rounding ties and range ends, and working days
// against the holiday test date by date.
#include "engine/stdlib/calendar/calendar.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/error/error.h"
#include "engine/holidays/calendar.h"

namespace zelk::stdlib::calendar {
namespace {

using values::Date;
using values::DateTime;
using values::Decimal;
using values::ExpressionError;

Date ymd(int32_t year, uint32_t month, uint32_t day) { return *Date::from_ymd(year, month, day); }

std::string message_of(auto&& run) {
  try {
    run();
  } catch (const ExpressionError& error) {
    return error.message;
  }
  return "no error";
}

TEST(CalendarModuleMembers, NativeMembersInDeclarationOrderUnderTheirBareNames) {
  std::vector<std::string> names;
  for (const ModuleMember& member : members()) {
    names.push_back(member.name);
    EXPECT_EQ(member.spec.name, member.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"days_in_month", "month_grid", "edate", "workday", "networkdays",
                                             "yearfrac", "datedif", "weeknum", "period_start", "period_end",
                                             "from_serial", "from_epoch"}));
}

// Expected quotients: exact fractions rounded as decimal division rounds
// (half to even, at the largest scale up to 28 that fits 96 bits), worked
// out with Python's fractions.
TEST(CalendarModuleYearfrac, ActualActualAndTheFebruaryRules) {
  struct Row {
    Date start, end;
    int64_t basis;
    const char* years;
  };
  const Row rows[] = {
      // One year: days over its own length.
      {ymd(2024, 1, 1), ymd(2024, 12, 31), 1, "0.9972677595628415300546448087"},
      // 625 days over the mean of 365, 366 and 365, itself rounded first.
      {ymd(2023, 6, 15), ymd(2025, 3, 1), 1, "1.7107664233576642335766423358"},
      {ymd(2023, 12, 31), ymd(2024, 1, 1), 1, "0.0027359781121751025991792066"},
      // 30/360 US: the last day of February counts as the 30th, and then
      // a 31st as the 30th too.
      {ymd(2023, 2, 28), ymd(2023, 3, 31), 0, "0.0833333333333333333333333333"},
      {ymd(2023, 2, 28), ymd(2024, 2, 29), 0, "1"},
      {ymd(2024, 2, 28), ymd(2024, 3, 31), 0, "0.0916666666666666666666666667"},
      {ymd(2024, 1, 31), ymd(2024, 2, 29), 0, "0.0805555555555555555555555556"},
      {ymd(2024, 3, 30), ymd(2024, 5, 31), 0, "0.1666666666666666666666666667"},
      // 30/360 European has no February rule.
      {ymd(2024, 2, 29), ymd(2024, 3, 31), 4, "0.0861111111111111111111111111"},
      {ymd(2024, 1, 1), ymd(2024, 1, 1), 2, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start.to_string() + " " + row.end.to_string() + " basis " + std::to_string(row.basis));
    EXPECT_EQ(yearfrac(row.start, row.end, row.basis).to_string(), row.years);
    EXPECT_EQ(yearfrac(row.end, row.start, row.basis).to_string(), row.years);
  }
  // The whole date range: the years' lengths are summed in closed form.
  EXPECT_GT(yearfrac(Date::min(), Date::max(), 1), Decimal::from_i64(524287));
  EXPECT_LT(yearfrac(Date::min(), Date::max(), 1), Decimal::from_i64(524288));
  for (int64_t basis : {int64_t{-1}, int64_t{5}, INT64_MAX})
    EXPECT_EQ(message_of([&] { yearfrac(ymd(2024, 1, 1), ymd(2025, 1, 1), basis); }),
              "calendar::yearfrac's basis must be 0 to 4.");
}

TEST(CalendarModuleFromSerial, NanosecondsRoundHalfToEvenAndCarryIntoTheNextDay) {
  struct Row {
    const char* serial;
    const char* moment;
  };
  const Row rows[] = {
      // 13.5 ns and 40.5 ns: ties go to the even nanosecond.
      {"61.00000000000015625", "1900-03-01T00:00:00.000000014"},
      {"61.00000000000046875", "1900-03-01T00:00:00.000000040"},
      {"1.0000000000000000000000000001", "1900-01-01T00:00:00"},
      // So close to the next day that it rounds to its midnight.
      {"59.9999999999999999999999999", "1900-03-01T00:00:00"},
      {"45658", "2025-01-01T00:00:00"},
      {"95052170", "+262143-12-31T00:00:00"},
      {"95052170.99999", "+262143-12-31T23:59:59.136"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.serial);
    EXPECT_EQ(from_serial(*Decimal::parse(row.serial)).to_string(), row.moment);
  }
  for (const char* serial : {"95052171", "95052170.9999999999999999", "9223372036854775807", "9223372036854775808"}) {
    SCOPED_TRACE(serial);
    EXPECT_EQ(message_of([&] { from_serial(*Decimal::parse(serial)); }),
              "calendar::from_serial's serial is out of range.");
  }
  EXPECT_EQ(message_of([&] { from_serial(*Decimal::parse("-9223372036854775809")); }),
            "calendar::from_serial's serial is out of range.");
  EXPECT_EQ(message_of([&] { from_serial(*Decimal::parse("0.99")); }), "Excel serial dates start at 1 (1900-01-01).");
}

TEST(CalendarModuleFromEpoch, NanosecondsRoundHalfAwayFromZeroAndLeapSecondsOnlyAtSecond59) {
  struct Row {
    double seconds;
    const char* moment;
  };
  const Row rows[] = {
      // 1/1024 s is 976,562.5 ns, exactly.
      {1 + 1.0 / 1024, "1970-01-01T00:00:01.000976563"},
      {-1.0 / 1024, "1969-12-31T23:59:59.999023438"},
      {-86400.5, "1969-12-30T23:59:59.500"},
      {59.9999999999, "1970-01-01T00:00:60"},
      {8210298412799.0, "+262143-12-31T23:59:59"},
      {-8334632851200.0, "-262144-01-01T00:00:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.moment);
    EXPECT_EQ(from_epoch(row.seconds).to_string(), row.moment);
  }
  EXPECT_TRUE(from_epoch(59.9999999999).time.is_leap_second());
  for (double seconds : {0.9999999999, 58.9999999999, 8210298412800.0, -8334632851201.0, 1e300, -1e300}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(message_of([&] { from_epoch(seconds); }), "calendar::from_epoch's seconds are out of range.");
  }
}

// A calendar whose 31 December 2023 is a Sunday holiday: its Monday
// substitute, 1 January 2024, sits in 2023's table and is no holiday of
// 2024, so lookups must go by each date's own year.
std::shared_ptr<const holidays::Calendar> year_end_calendar() {
  return std::make_shared<const holidays::Calendar>(holidays::Calendar::parse(R"(
observed = "sunday-to-monday"
[[holiday]]
name = "Year end"
date = "12-31"
[[holiday]]
name = "Midsummer"
date = "06-24"
[[holiday]]
name = "Easter Monday"
easter = 1
)",
                                                                              "test.toml"));
}

TEST(CalendarModuleWorkingDays, EveryDateIsAskedInItsOwnYear) {
  const holidays::ScopedCalendar scoped(year_end_calendar());
  EXPECT_EQ(networkdays(ymd(2023, 12, 29), ymd(2024, 1, 2)), 3);
  EXPECT_EQ(workday(ymd(2023, 12, 29), 1), ymd(2024, 1, 1));
  // Midsummer 2029 is a Sunday: Monday the 25th is its substitute.
  EXPECT_EQ(workday(ymd(2029, 6, 22), 1), ymd(2029, 6, 26));

  // Both walks give what asking the holiday test date by date gives.
  auto reference_count = [](Date lo, Date hi) {
    int64_t count = 0;
    for (Date d = lo; d <= hi; d = *d.checked_add_days(1))
      if (d.weekday_from_monday() < 5 && !ops::is_public_holiday(d)) ++count;
    return count;
  };
  const Date first = ymd(2020, 12, 20);
  for (int64_t span : {0, 1, 6, 13, 370, 1500}) {
    for (int64_t shift = 0; shift < 14; ++shift) {
      const Date lo = *first.checked_add_days(shift * 29);
      const Date hi = *lo.checked_add_days(span);
      SCOPED_TRACE(lo.to_string() + " " + hi.to_string());
      const int64_t count = reference_count(lo, hi);
      EXPECT_EQ(networkdays(lo, hi), count);
      EXPECT_EQ(networkdays(hi, lo), span == 0 ? count : -count);
      if (count > 0 && reference_count(lo, lo) == 1) {
        // From a working day, `count - 1` more working days end on the
        // last working day up to hi.
        const Date end = workday(lo, count - 1);
        EXPECT_LE(end, hi);
        EXPECT_EQ(reference_count(lo, end), count);
        EXPECT_EQ(workday(end, -(count - 1)), lo);
      }
    }
  }
}

}  // namespace
}  // namespace zelk::stdlib::calendar
