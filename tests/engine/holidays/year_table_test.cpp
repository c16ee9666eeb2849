// The holidays of a year: the default calendar's dates and names, the rule
// kinds, Monday substitutes that never cascade, and the year cache.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/holidays/calendar.h"

namespace zelk::holidays {
namespace {

// Builds a date for the tables below. An impossible one fails the test with its numbers and yields
// a default Date, so the empty optional is never dereferenced.
Date day(int32_t y, uint32_t m, uint32_t d) {
  const std::optional<Date> date = Date::from_ymd(y, m, d);
  EXPECT_TRUE(date) << y << "-" << m << "-" << d;
  return date.value_or(Date{});
}

struct NameCase {
  Date date;
  const char* name;  // null: no holiday
};

// Asks both is_holiday and holiday_name about each date, so the two can't drift apart. The trace
// adds the date to any failure, which the shared check lines wouldn't show.
void expect_names(const Calendar& calendar, const std::vector<NameCase>& cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.date.to_string());
    const std::optional<std::string> name = calendar.holiday_name(c.date);
    EXPECT_EQ(calendar.is_holiday(c.date), c.name != nullptr);
    if (c.name) {
      EXPECT_EQ(name, std::optional<std::string>(c.name));
    } else {
      EXPECT_EQ(name, std::nullopt);
    }
  }
}

// Each group pairs a holiday with the days around it, to show where a substitute appears and where
// it doesn't. 1 February 2026 is a Sunday, so the Monday is observed; 11 October 2025 is a
// Saturday, so the Sunday after it stays an ordinary day.
TEST(YearTableTest, DefaultCalendar) {
  expect_names(Calendar::default_calendar(), {
                                                 {day(2026, 2, 1), "End of Slavery Day"},
                                                 {day(2026, 2, 2), "End of Slavery Day (observed)"},
                                                 {day(2025, 2, 1), nullptr},  // from 2026 on
                                                 {day(2026, 4, 3), "Good Friday"},
                                                 {day(2026, 4, 4), "Easter Saturday"},
                                                 {day(2026, 4, 5), "Easter Sunday"},  // Easter-based days never move
                                                 {day(2026, 4, 6), "Easter Monday"},
                                                 {day(2026, 4, 7), nullptr},
                                                 {day(2026, 6, 4), "Corpus Christi"},
                                                 {day(2022, 12, 25), "Christmas Day"},
                                                 {day(2022, 12, 26), "Christmas Day (observed)"},
                                                 // New Year's Day on a Sunday: the Monday is already a
                                                 // holiday, so nothing moves on to the Tuesday.
                                                 {day(2023, 1, 1), "New Year's Day"},
                                                 {day(2023, 1, 2), "New Year Holiday"},
                                                 {day(2023, 1, 3), nullptr},
                                                 {day(2025, 10, 11), "Election holiday"},
                                                 {day(2025, 10, 12), nullptr},
                                                 {day(2025, 10, 27), "Election holiday"},
                                                 {day(2024, 10, 11), nullptr},  // one-offs belong to their year
                                                 {day(2026, 6, 29), "Independence (National) Day"},
                                                 {day(2026, 6, 30), "50th Independence Day"},
                                                 {day(2027, 6, 30), nullptr},
                                                 // A Saturday holiday is never moved; the Sunday after it is.
                                                 {day(2022, 1, 1), "New Year's Day"},
                                                 {day(2022, 1, 2), "New Year Holiday"},
                                                 {day(2022, 1, 3), "New Year Holiday (observed)"},
                                                 {day(2022, 1, 4), nullptr},
                                             });
}

TEST(YearTableTest, EasterSundays) {
  // 22 March and 25 April are the earliest and latest dates Easter can fall on, so these years
  // test both ends of the calculation as well as ordinary ones.
  const struct {
    int32_t year;
    Date easter;
  } cases[] = {{2024, day(2024, 3, 31)}, {2025, day(2025, 4, 20)}, {2026, day(2026, 4, 5)},
               {1818, day(1818, 3, 22)}, {2285, day(2285, 3, 22)}, {2038, day(2038, 4, 25)}};
  for (const auto& c : cases) EXPECT_EQ(easter_sunday(c.year), c.easter) << c.year;
  // The arithmetic stays in range for every year the date type holds.
  for (int32_t year : {values::kMinYear, -1, 0, values::kMaxYear}) {
    const std::optional<Date> easter = easter_sunday(year);
    ASSERT_TRUE(easter) << year;
    EXPECT_EQ(easter->year(), year);
    EXPECT_EQ(easter->weekday_from_monday(), 6u) << year;
  }
}

TEST(YearTableTest, RuleKinds) {
  const Calendar calendar = Calendar::parse(R"(
observed = "sunday-to-monday"
[[holiday]]
name = "Leap"
date = "02-29"
[[holiday]]
name = "Fifth Monday"
nth = 5
weekday = "mon"
month = 2
[[holiday]]
name = "Last Friday"
nth = -1
weekday = "fri"
month = 11
[[holiday]]
name = "Second Tuesday"
nth = 2
weekday = "Tuesday"
month = 3
[[holiday]]
name = "Sunday one-off"
on = 2025-03-02
[[holiday]]
name = "Moved one-off"
on = 2025-03-09
observed = true
[[holiday]]
name = "First claim"
date = "07-04"
[[holiday]]
name = "Second claim"
date = "07-04"
[[holiday]]
name = "Only 2020"
date = "08-01"
from = 2020
until = 2020
)",
                                            "t.toml");
  // A rule with no match in a year is left out, not moved to a nearby day: 2023 has no 29
  // February, and neither 1 March 2023 nor 28 February 2010 is a holiday. In 2016 the 29th is also
  // the fifth Monday, and the earlier rule names it. The last Friday of November is the fourth in
  // 2025 (the 28th) but the fifth in 2024 (the 29th). 2 March 2025 is a Sunday yet isn't moved, as
  // one-offs need their own "observed = true" even under this policy.
  expect_names(calendar, {
                             {day(2024, 2, 29), "Leap"},
                             {day(2023, 3, 1), nullptr},
                             {day(2024, 2, 26), nullptr},  // February 2024 has four Mondays
                             {day(2016, 2, 29), "Leap"},   // claimed first by the leap day
                             {day(2010, 2, 28), nullptr},
                             {day(2025, 11, 28), "Last Friday"},
                             {day(2024, 11, 29), "Last Friday"},
                             {day(2025, 3, 11), "Second Tuesday"},
                             {day(2025, 3, 2), "Sunday one-off"},
                             {day(2025, 3, 3), nullptr},
                             {day(2025, 3, 10), "Moved one-off (observed)"},
                             {day(2025, 7, 4), "First claim"},
                             {day(2020, 8, 1), "Only 2020"},
                             {day(2021, 8, 1), nullptr},
                             {day(2019, 8, 1), nullptr},
                         });
}

TEST(YearTableTest, SubstitutesAreMadeInFileOrderAndNeverCascade) {
  // 2023-01-01 is a Sunday. Both Sunday holidays ask for Monday the 2nd: the
  // first in file order gets it, and the second gets nothing.
  const Calendar calendar = Calendar::parse(R"(
[[holiday]]
name = "A"
date = "01-01"
observed = true
[[holiday]]
name = "B"
date = "01-01"
observed = true
)",
                                            "t.toml");
  // Both rules also fall on 1 January itself, where the first again gives the name. The empty 3
  // January shows that B's substitute isn't pushed on to the Tuesday.
  expect_names(calendar, {{day(2023, 1, 1), "A"}, {day(2023, 1, 2), "A (observed)"}, {day(2023, 1, 3), nullptr}});
}

// The offset of "Far" is the largest signed 64-bit value, so adding it to Easter must be caught
// before it overflows; the rule then gives no date. "Next year" gives a real date that lies
// outside the year it was worked out for.
TEST(YearTableTest, DatesLeavingTheYearOrTheRangeAreNotReported) {
  const Calendar calendar = Calendar::parse(R"(
[[holiday]]
name = "Far"
easter = 9223372036854775807
[[holiday]]
name = "Next year"
easter = 300
[[holiday]]
name = "New Year's Eve"
date = "12-31"
observed = true
)",
                                            "t.toml");
  // 2023-12-31 is a Sunday: its Monday falls in 2024 and stays in 2023's
  // table, where no 2024 lookup reads it.
  expect_names(calendar, {{day(2023, 12, 31), "New Year's Eve"}, {day(2024, 1, 1), nullptr}});
  // Easter 2024 is 31 March, and 300 days later is 25 January 2025. A lookup for that day reads
  // the 2025 table, whose own entry for the rule lies in 2026, so the day isn't a holiday.
  const Date easter_2024 = *easter_sunday(2024);
  EXPECT_FALSE(calendar.is_holiday(*easter_2024.checked_add_days(300)));
  // The two entries are New Year's Eve and the 25 January 2025 date, which stays in the table
  // although lookups for 2024 don't reach it. "Far" adds nothing, and 31 December 2024 is a
  // Tuesday, so there is no substitute.
  EXPECT_EQ(calendar.year(2024)->size(), 2u);
  // At the ends of the date range nothing overflows.
  EXPECT_EQ(calendar.holiday_name(Date::max()), "New Year's Eve");
  EXPECT_FALSE(calendar.is_holiday(Date::min()));
}

// Eight threads ask for the same year at once, to check that a race to build it still ends with
// one shared table.
TEST(YearTableTest, EachYearIsBuiltOnceAndShared) {
  const Calendar calendar = Calendar::default_calendar();
  // Sized before any thread starts and not resized after, so each thread can write its own slot
  // without a lock.
  std::vector<std::shared_ptr<const YearMap>> seen(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while the threads run; by
  // reference, threads could write to the wrong slot.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = calendar.year(2030); });
  for (std::thread& t : threads) t.join();
  // Comparing shared pointers compares addresses, so a second table with equal contents would fail
  // here.
  for (const auto& map : seen) EXPECT_EQ(map, seen.front());
  EXPECT_EQ(calendar.year(2030), seen.front());
}

// Checks easter_sunday against a table of dates under the test build folder, one year, a tab and a
// date on each line. The dates are compared as text, so the table must use the same format as
// Date::to_string.
TEST(EasterOracleTest, MatchesDateutil) {
  std::ifstream file(std::string(ZELK_TEST_BUILD_DIR) + "/oracles/easter_dates.tsv");
  ASSERT_TRUE(file) << "the oracle table is missing";
  int years = 0;
  for (std::string line; std::getline(file, line);) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const int32_t year = std::stoi(line.substr(0, tab));
    const std::optional<Date> easter = easter_sunday(year);
    ASSERT_TRUE(easter) << year;
    EXPECT_EQ(easter->to_string(), line.substr(tab + 1)) << year;
    ++years;
  }
  // Guards against a table that is cut short, which would otherwise pass: the years 1583 to 4099
  // make 2,517 lines.
  EXPECT_EQ(years, 4099 - 1583 + 1);
}

}  // namespace
}  // namespace zelk::holidays
