// The calendar module against LibreOffice's spreadsheet date functions,
// openpyxl's serial dates and Python's datetime (gen_calendar_cases.py).
// Working days are counted against the oracle's own holiday list, put in
// force on this thread as a calendar of one-off holidays.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/holidays/calendar.h"
#include "engine/stdlib/calendar/calendar.h"
#include "engine/stdlib/oracle_table.h"

namespace zelk::stdlib::calendar {
namespace {

using values::Date;
using values::Decimal;
using values::Value;

// Replays a table of calendar calls against the module's own function bodies and compares the
// results as text. The table's first line lists the holidays, which must be in force before the
// working-day cases run; each later line holds a function name, its arguments and the expected
// result. The fixture looks the member up by name and calls it with values built from those
// fields, with no script in between.
Date date_of(const std::string& text) {
  int32_t year = 0;
  uint32_t month = 0, day = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day), 3) << text;
  return *Date::from_ymd(year, month, day);
}

Value date_value(const std::string& text) { return Value::date(date_of(text)); }
Value int_value(const std::string& text) { return Value::integer(std::stoll(text)); }
Value decimal_value(const std::string& text) { return Value::decimal(*Decimal::parse(text)); }

// The holidays as a calendar file of one-off days.
std::shared_ptr<const holidays::Calendar> one_off_calendar(const std::vector<std::string>& days) {
  std::string toml;
  // The day is written without quotes, as a TOML date, so the table's text must already be in
  // year-month-day form.
  for (const std::string& day : days) toml += "[[holiday]]\nname = \"h\"\non = " + day + "\n";
  return std::make_shared<const holidays::Calendar>(holidays::Calendar::parse(toml, "oracle.toml"));
}

class CalendarModuleOracle : public ::testing::Test {
 protected:
  // The eager body is called directly, so the arguments must already have the types that the
  // member reads.
  Value call(const std::string& name, std::vector<Value> args) {
    for (const ModuleMember& member : members_)
      if (member.name == name) return member.spec.implementation.eager_body()(args);
    ADD_FAILURE() << "no member " << name;
    return Value();
  }

  // Every call searches this list, so it is built once for the test and not once for each case.
  Members members_ = members();
};

TEST_F(CalendarModuleOracle, AgreesWithLibreOfficeOpenpyxlAndDatetime) {
  std::ifstream file(oracle::table_path("calendar_cases.tsv"));
  ASSERT_TRUE(file) << "the oracle table is missing";
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  std::vector<std::string> holiday_days = oracle::split(line, '\t');
  ASSERT_EQ(holiday_days.front(), "holidays");
  // The label has to go, or it would be written into the calendar as a date.
  holiday_days.erase(holiday_days.begin());
  // The working-day functions get no calendar argument, so this object must live until the loop
  // has ended.
  const holidays::ScopedCalendar scoped(one_off_calendar(holiday_days));

  std::map<std::string, int> cases;
  int failures = 0;
  while (std::getline(file, line) && failures < 20) {
    const std::vector<std::string> f = oracle::split(line, '\t');
    const std::string& function = f[0];
    ++cases[function];
    std::string got;
    // The last field is the whole answer for most functions; yearfrac, from_serial and from_epoch
    // replace it below.
    std::string expected = f.back();
    if (function == "edate" || function == "workday") {
      got = call(function, {date_value(f[1]), int_value(f[2])}).as_date().to_string();
    } else if (function == "networkdays") {
      got = std::to_string(call(function, {date_value(f[1]), date_value(f[2])}).as_int());
    } else if (function == "weeknum") {
      got = std::to_string(call(function, {date_value(f[1]), Value::text(f[2])}).as_int());
    } else if (function == "yearfrac") {
      // The oracle gives the fraction times its year, which must come out whole.
      const int64_t year = f[3] == "3" ? 365 : 360;
      const Decimal years = call(function, {date_value(f[1]), date_value(f[2]), int_value(f[3])}).as_decimal();
      got = years.to_string();
      // With a basis of 0 and a count of 90 this is 90 / 360, "0.25". The comparison is by text,
      // so normalize drops trailing zeros, and the member's own answer must have none either.
      expected = Decimal::from_i64(std::stoll(f[4])).checked_div(Decimal::from_i64(year))->normalize().to_string();
    } else if (function == "datedif") {
      got = std::to_string(call(function, {date_value(f[1]), date_value(f[2]), Value::text(f[3])}).as_int());
    } else if (function == "from_serial" || function == "from_epoch") {
      const bool serial = function == "from_serial";
      const values::DateTime moment = call(function, {decimal_value(f[1])}).as_datetime();
      // The unit is in nanoseconds. Noon is 43,200,000,000,000 ns, so a from_serial case expects
      // 43200000 and a from_epoch case 43200000000.
      const int64_t unit = serial ? 1'000'000 : 1'000;  // milliseconds or microseconds
      got = moment.date.to_string() + " " + std::to_string(moment.time.nanos_since_midnight() / unit);
      // The division above drops any remainder, so a time slightly off the whole unit would
      // compare equal without this check.
      EXPECT_EQ(moment.time.nanos_since_midnight() % unit, 0) << line;
      expected = f[2] + " " + f[3];
    } else {
      ADD_FAILURE() << "unknown case " << line;
      continue;
    }
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << line << "\n  got " << got << ", expected " << expected;
    }
  }
  // Stops here on any mismatch, since the counts below are only complete if the loop read the
  // whole table.
  ASSERT_EQ(failures, 0);
  // Every function is checked over many cases.
  for (const char* function :
       {"edate", "workday", "networkdays", "weeknum", "yearfrac", "datedif", "from_serial", "from_epoch"})
    EXPECT_GE(cases[function], 200) << function;
}

}  // namespace
}  // namespace zelk::stdlib::calendar
