// The calendar types against a table worked out by Python's datetime module
// (calendar_oracle.py writes calendar_oracle.txt): day numbers, weekdays,
// ordinals, ISO weeks, strftime names and numbers, date-time sums and exact
// differences over years 1 to 9999.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "engine/values/date_time.h"
#include "engine/values/date_time_format.h"

namespace zelk::values {
namespace {

constexpr std::string_view kIsoPattern = "%Y-%m-%dT%H:%M:%S%.f";
// Must match PATTERN in calendar_oracle.py.
constexpr std::string_view kStrftimePattern = "%a %A %b %B %d %e %j %m %U %W %u %w %y";

// Cuts a line at its bars and keeps empty fields, so "a||b" gives three. There is at least one
// field even for an empty line, which makes f[0] valid below. The views point into the caller's
// text, which must outlive them.
std::vector<std::string_view> split(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t bar = line.find('|', start);
    // For the last field bar is npos, and substr cuts the oversized count down to the rest of the
    // line.
    fields.push_back(line.substr(start, bar - start));
    if (bar == std::string_view::npos) return fields;
    start = bar + 1;
  }
}

// The whole field must be a number: "12x" records a failure yet still returns 12, and text without
// leading digits returns 0.
int64_t number(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc{} && end == text.data() + text.size()) << text;
  return value;
}

std::vector<std::string> oracle_lines() {
  std::ifstream file(std::string(ZELK_TEST_DATA_DIR) + "/engine/values/calendar_oracle.txt");
  // A missing file is recorded here and yields no lines, so the counts at the end of the test fail
  // as well.
  EXPECT_TRUE(file) << "calendar_oracle.txt is missing";
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(CalendarOracleTest, MatchesPythonDatetime) {
  int dates = 0, sums = 0, differences = 0;
  for (const std::string& line : oracle_lines()) {
    // The fields are views into line, which stays alive because the loop holds the returned vector
    // until it ends.
    const auto f = split(line);
    SCOPED_TRACE(line);
    if (f[0] == "D") {
      ASSERT_EQ(f.size(), 10u);
      // A D line holds the day number, year, month, day, weekday, ordinal, the two ISO week
      // numbers and the formatted text, in that order.
      const auto d = Date::from_days(number(f[1]));
      ASSERT_TRUE(d);
      const YearMonthDay ymd{static_cast<int32_t>(number(f[2])), static_cast<uint32_t>(number(f[3])),
                             static_cast<uint32_t>(number(f[4]))};
      EXPECT_EQ(d->ymd(), ymd);
      // The reverse of the check above: the same year, month and day must lead back to the date
      // made from the day number.
      EXPECT_EQ(Date::from_ymd(ymd.year, ymd.month, ymd.day), d);
      EXPECT_EQ(d->weekday_from_monday(), number(f[5]));
      EXPECT_EQ(d->ordinal(), number(f[6]));
      EXPECT_EQ(d->iso_week_date(), (IsoWeek{static_cast<int32_t>(number(f[7])), static_cast<uint32_t>(number(f[8]))}));
      EXPECT_EQ(format_calendar(kStrftimePattern, d, std::nullopt), std::string(f[9]));
      EXPECT_EQ(parse_date(d->to_string(), "%Y-%m-%d"), d);
      ++dates;
    } else if (f[0] == "S") {
      ASSERT_EQ(f.size(), 4u);
      const auto start = parse_datetime(f[1], kIsoPattern);
      const auto expected = parse_datetime(f[3], kIsoPattern);
      ASSERT_TRUE(start && expected);
      // The table counts microseconds and checked_add takes nanoseconds, so 5 becomes 5000.
      // Widening to i128 comes before the multiplication because thousands of years in nanoseconds
      // overflow 64 bits.
      EXPECT_EQ(start->checked_add(i128{number(f[2])} * 1000), expected);
      ++sums;
    } else if (f[0] == "F") {
      ASSERT_EQ(f.size(), 4u);
      const auto a = parse_datetime(f[1], kIsoPattern);
      const auto b = parse_datetime(f[2], kIsoPattern);
      ASSERT_TRUE(a && b);
      EXPECT_TRUE(a->nanos_since(*b) == i128{number(f[3])} * 1000);
      // Adding the difference back to b must land exactly on a, whichever of the two is earlier.
      EXPECT_EQ(b->checked_add(a->nanos_since(*b)), a);
      ++differences;
    } else {
      ADD_FAILURE() << "unknown line kind";
    }
  }
  // The table as written by the script; a short file means a broken copy.
  EXPECT_GE(dates, 3000);
  // A failed assertion in the loop leaves the test at once, so these totals are compared only
  // after every line was read.
  EXPECT_EQ(sums, 1000);
  EXPECT_EQ(differences, 1000);
}

}  // namespace
}  // namespace zelk::values
