// Calendar types: conversions over the whole range, week numbering, checked
// arithmetic with leap seconds, text forms, names and the clock.
#include "engine/values/date_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelk::values {
namespace {

// Exercises dates as day counts from 1 January 1970, times of day with leap seconds, and the two
// combined. Conversions are checked against each other over the whole range, and arithmetic is
// tried at its edges, where the checked forms must answer with an empty optional instead of
// overflowing. This helper and the one for times build the values in the tables. An impossible
// value is recorded as a test failure and replaced by a default one, so the rest of the test still
// runs.
Date date(int32_t y, uint32_t m, uint32_t d) {
  auto result = Date::from_ymd(y, m, d);
  EXPECT_TRUE(result) << y << "-" << m << "-" << d;
  return result.value_or(Date{});
}

// Nanoseconds up to 1'999'999'999 are valid in second 59, where the part beyond one second means a
// leap second.
Time time(uint32_t h, uint32_t m, uint32_t s, uint32_t nanos = 0) {
  auto result = Time::from_hms_nano(h, m, s, nanos);
  EXPECT_TRUE(result) << h << ":" << m << ":" << s << "." << nanos;
  return result.value_or(Time{});
}

constexpr int64_t kSecond = kNanosPerSecond;
constexpr int64_t kHour = 3600 * kSecond;

TEST(DateTest, DayNumbersRoundTripAcrossTheRange) {
  // A dense walk over the range's ends and the years around 0 and the epoch,
  // and a sparse one over the rest, checking that consecutive days follow.
  auto check_run = [](int64_t first, int64_t last) {
    // Both ends of the run must lie within the calendar's range, since the result is dereferenced
    // without a check.
    auto previous = Date::from_days(first)->ymd();
    for (int64_t days = first + 1; days <= last; ++days) {
      const auto d = Date::from_days(days);
      // A fatal assertion leaves only this lambda, so the later runs still take place.
      ASSERT_TRUE(d) << days;
      const YearMonthDay ymd = d->ymd();
      // Converts the day number to a date and back; the comparison with the day before then
      // catches an error that both conversions share.
      ASSERT_EQ(Date::from_ymd(ymd.year, ymd.month, ymd.day), d) << days;
      const bool next_day_in_month = ymd.year == previous.year && ymd.month == previous.month && ymd.day == previous.day + 1;
      // The first of a month may follow only the last day of the month before, and January only
      // December. Years step by one throughout because year 0 exists: -1, 0, 1.
      const bool next_month = ymd.day == 1 && previous.day == days_in_month(previous.year, previous.month) &&
                              ((ymd.year == previous.year && ymd.month == previous.month + 1) ||
                               (ymd.year == previous.year + 1 && ymd.month == 1 && previous.month == 12));
      ASSERT_TRUE(next_day_in_month || next_month) << days;
      previous = ymd;
    }
  };
  // 10 * 365 plus up to three leap days.
  constexpr int64_t kYears10 = 3653;
  const int64_t min = Date::min().days_since_epoch();
  const int64_t max = Date::max().days_since_epoch();
  check_run(min, min + kYears10);
  check_run(max - kYears10, max);
  // About 1.28 million consecutive days, including the change from negative to positive years and
  // many century years.
  check_run(days_from_civil(-1000, 1, 1), days_from_civil(2500, 1, 1));
  // The full range holds some 191 million days, so this takes about 24,000 samples. The step is
  // prime and shares no factor with the week or the 400-year cycle, so the samples fall on varied
  // weekdays and dates.
  for (int64_t days = min; days <= max; days += 7919) {
    const YearMonthDay ymd = Date::from_days(days)->ymd();
    ASSERT_EQ(days_from_civil(ymd.year, ymd.month, ymd.day), days);
  }
}

TEST(DateTest, RangeEdgesAndInvalidDates) {
  struct Case {
    int32_t year;
    uint32_t month, day;
    bool exists;
  };
  // The Gregorian leap rule runs on unchanged through zero and below: 0 and -4 are leap years, -1
  // isn't. 1900 and 2100 divide by 100 but not by 400. The smallest 32-bit year must be refused
  // without overflowing on the way to a day number.
  const Case cases[] = {
      {2024, 2, 29, true},      {2023, 2, 29, false},    {1900, 2, 29, false},    {2000, 2, 29, true},
      {2100, 2, 29, false},     {0, 2, 29, true},        {-1, 2, 29, false},      {-4, 2, 29, true},
      {2024, 4, 31, false},     {2024, 13, 1, false},    {2024, 0, 1, false},     {2024, 1, 0, false},
      {kMinYear, 1, 1, true},   {kMinYear - 1, 12, 31, false}, {kMaxYear, 12, 31, true}, {kMaxYear + 1, 1, 1, false},
      {std::numeric_limits<int32_t>::min(), 1, 1, false},
  };
  for (const auto& c : cases) {
    auto d = Date::from_ymd(c.year, c.month, c.day);
    EXPECT_EQ(d.has_value(), c.exists) << c.year << "-" << c.month << "-" << c.day;
    if (d) {
      EXPECT_EQ(d->ymd(), (YearMonthDay{c.year, c.month, c.day}));
    }
  }
  EXPECT_EQ(Date::from_ymd(kMinYear, 1, 1), Date::min());
  EXPECT_EQ(Date::from_ymd(kMaxYear, 12, 31), Date::max());
  // One day past either end already fails, so min() and max() are exactly the outermost valid
  // days.
  EXPECT_FALSE(Date::from_days(Date::min().days_since_epoch() - 1));
  EXPECT_FALSE(Date::from_days(Date::max().days_since_epoch() + 1));
  // A default Date is day 0, the epoch.
  EXPECT_EQ(Date{}.ymd(), (YearMonthDay{1970, 1, 1}));
}

TEST(DateTest, MonthLengths) {
  EXPECT_EQ(days_in_month(2024, 2), 29u);
  EXPECT_EQ(days_in_month(2023, 2), 28u);
  EXPECT_EQ(days_in_month(1900, 2), 28u);
  EXPECT_EQ(days_in_month(2000, 2), 29u);
  EXPECT_EQ(days_in_month(2023, 4), 30u);
  EXPECT_EQ(days_in_month(2023, 12), 31u);
  // A month outside 1..12 has length 0 and raises no error.
  EXPECT_EQ(days_in_month(2023, 0), 0u);
  EXPECT_EQ(days_in_month(2023, 13), 0u);
  EXPECT_EQ(days_in_year(2024), 366u);
  EXPECT_EQ(days_in_year(2100), 365u);
}

TEST(DateTest, WeekdaysOrdinalsAndIsoWeeks) {
  struct Case {
    Date date;
    uint32_t weekday, ordinal;
    IsoWeek iso;
  };
  // Weekdays count from Monday as 0 and ordinals from 1. An ISO week belongs to the year that
  // holds its Thursday: 1 January 2021 is a Friday, its Thursday is 31 December 2020, so it falls
  // in week 53 of 2020. In the same way 30 December 2024 is a Monday whose Thursday is 2 January
  // 2025, which makes it week 1 of 2025.
  const Case cases[] = {
      {date(2024, 12, 30), 0, 365, {2025, 1}},   // Monday of the week holding 2 January
      {date(2021, 1, 1), 4, 1, {2020, 53}},      // Friday: still 2020's last week
      {date(2024, 1, 1), 0, 1, {2024, 1}},
      {date(2024, 1, 7), 6, 7, {2024, 1}},
      {date(2024, 12, 31), 1, 366, {2025, 1}},
      {date(2020, 12, 31), 3, 366, {2020, 53}},  // 2020 starts on a Wednesday and is a leap year
      {date(2026, 1, 1), 3, 1, {2026, 1}},
      {date(2027, 1, 1), 4, 1, {2026, 53}},      // 2026 starts on a Thursday
      {date(2010, 1, 3), 6, 3, {2009, 53}},
      {date(2008, 12, 29), 0, 364, {2009, 1}},
      {date(1970, 1, 1), 3, 1, {1970, 1}},
      {date(-1, 12, 31), 4, 365, {-1, 52}},
      {Date::min(), Date::min().weekday_from_monday(), 1, Date::min().iso_week_date()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date.weekday_from_monday(), c.weekday) << c.date.to_string();
    EXPECT_EQ(c.date.ordinal(), c.ordinal) << c.date.to_string();
    EXPECT_EQ(c.date.iso_week_date(), c.iso) << c.date.to_string();
  }
  // At the far ends the week-numbering year may lie just outside the range.
  EXPECT_EQ(Date::max().iso_week_date().year >= kMaxYear, true);
}

TEST(DateTest, AddingDaysIsChecked) {
  EXPECT_EQ(date(2024, 2, 28).checked_add_days(1), date(2024, 2, 29));
  EXPECT_EQ(date(2024, 3, 1).checked_add_days(-1), date(2024, 2, 29));
  EXPECT_EQ(date(9999, 12, 31).checked_add_days(1), date(10000, 1, 1));
  EXPECT_FALSE(Date::max().checked_add_days(1));
  EXPECT_FALSE(Date::min().checked_add_days(-1));
  // The extreme counts would overflow 64 bits if they were simply added to the day number, so the
  // sum itself has to be checked, not only its result.
  EXPECT_FALSE(Date::max().checked_add_days(std::numeric_limits<int64_t>::max()));
  EXPECT_FALSE(Date::min().checked_add_days(std::numeric_limits<int64_t>::min()));
  // The difference is signed, and February 2024 contributes 29 days.
  EXPECT_EQ(date(2024, 3, 1).days_since(date(2024, 2, 1)), 29);
  EXPECT_EQ(date(2024, 2, 1).days_since(date(2024, 3, 1)), -29);
  EXPECT_EQ(Date::max().days_since(Date::min()), Date::max().days_since_epoch() - Date::min().days_since_epoch());
}

TEST(DateTest, DebugText) {
  // Years are padded to four digits, not counting the minus sign, and those above 9999 carry a
  // plus sign.
  const std::pair<Date, const char*> cases[] = {
      {date(2024, 2, 29), "2024-02-29"},  {date(0, 1, 1), "0000-01-01"},
      {date(9999, 12, 31), "9999-12-31"}, {date(10000, 1, 1), "+10000-01-01"},
      {date(-44, 3, 15), "-0044-03-15"},  {date(-1, 1, 1), "-0001-01-01"},
      {Date::min(), "-262144-01-01"},      {Date::max(), "+262143-12-31"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(d.to_string(), text);
}

TEST(TimeTest, Construction) {
  struct Case {
    uint32_t h, m, s, nanos;
    bool valid;
  };
  // Nanoseconds of a full second or more are allowed only in second 59, and have to stay below two
  // seconds.
  const Case cases[] = {
      {0, 0, 0, 0, true},           {23, 59, 59, 999'999'999, true}, {23, 59, 59, 1'999'999'999, true},
      {12, 30, 59, 1'000'000'000, true},                             // any minute may end in a leap second
      {12, 30, 58, 1'000'000'000, false}, {23, 59, 59, 2'000'000'000, false},
      {24, 0, 0, 0, false},         {0, 60, 0, 0, false},            {0, 0, 60, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Time::from_hms_nano(c.h, c.m, c.s, c.nanos).has_value(), c.valid)
        << c.h << ":" << c.m << ":" << c.s << "." << c.nanos;
  // Seconds of the day run from 0 to 86'399. That last one is a second 59 and may hold a leap
  // second; 86'398 is a second 58 and may not.
  EXPECT_FALSE(Time::from_seconds_nanos(86'400, 0));
  EXPECT_TRUE(Time::from_seconds_nanos(86'399, 1'500'000'000));
  EXPECT_FALSE(Time::from_seconds_nanos(86'398, 1'500'000'000));

  // Stored as second 59 plus 1.5 seconds, but read as second 60 with 500'000'000 nanoseconds left.
  // It therefore sorts after every ordinary moment of 23:59:59.
  const Time leap = time(23, 59, 59, 1'500'000'000);
  EXPECT_EQ(leap.second(), 60u);
  EXPECT_EQ(leap.subsecond_nanos(), 500'000'000u);
  EXPECT_TRUE(leap.is_leap_second());
  EXPECT_LT(time(23, 59, 59, 999'999'999), leap);
}

TEST(TimeTest, DebugText) {
  // The fraction takes the shortest of 0, 3, 6 and 9 digits that loses nothing: 250'000
  // nanoseconds need six, giving ".000250".
  const std::pair<Time, const char*> cases[] = {
      {time(13, 5, 0), "13:05:00"},
      {time(13, 5, 0, 250'000'000), "13:05:00.250"},
      {time(13, 5, 0, 250'000), "13:05:00.000250"},
      {time(13, 5, 0, 250), "13:05:00.000000250"},
      {time(13, 5, 0, 123'456'000), "13:05:00.123456"},
      {time(0, 0, 0, 1), "00:00:00.000000001"},
      {time(23, 59, 59, 1'500'000'000), "23:59:60.500"},
      {time(23, 59, 59, 1'000'000'000), "23:59:60"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(t.to_string(), text);
}

TEST(TimeTest, WrappingAddition) {
  struct Case {
    Time start;
    i128 nanos;
    Time expected;
  };
  // Whole days drop out, so 25 hours move the clock by one. The 2^100 row needs 128 bits and must
  // equal adding just the remainder of a day. In the last row one second leads from 12:00:60 to
  // 12:01:00, and the other 3599 seconds of the hour lead to 13:00:59.
  const Case cases[] = {
      {time(23, 30, 0), kHour, time(0, 30, 0)},
      {time(23, 59, 59, 500'000'000), kSecond, time(0, 0, 0, 500'000'000)},
      {time(0, 0, 0), -1, time(23, 59, 59, 999'999'999)},
      {time(10, 0, 0), 25 * kHour, time(11, 0, 0)},
      {time(1, 0, 0), -2 * kHour, time(23, 0, 0)},
      {time(10, 0, 0), 0, time(10, 0, 0)},
      {time(10, 0, 0), i128{1} << 100, time(10, 0, 0).wrapping_add((i128{1} << 100) % kNanosPerDay)},
      // A leap second is a second of its own: moves inside it keep it.
      {time(23, 59, 59, 1'500'000'000), 0, time(23, 59, 59, 1'500'000'000)},
      {time(23, 59, 59, 1'500'000'000), 400'000'000, time(23, 59, 59, 1'900'000'000)},
      {time(23, 59, 59, 1'500'000'000), 500'000'000, time(0, 0, 0)},
      {time(12, 0, 59, 1'000'000'000), kHour, time(13, 0, 59)},
  };
  // The cast serves only the failure message, which can't show a step wider than 64 bits in full.
  for (const auto& c : cases)
    EXPECT_EQ(c.start.wrapping_add(c.nanos), c.expected) << c.start.to_string() << " + " << static_cast<int64_t>(c.nanos);
}

TEST(TimeTest, Differences) {
  // Times have no date, so the difference is signed and doesn't wrap past midnight.
  EXPECT_EQ(time(8, 0, 0).nanos_since(time(9, 30, 0)), -90 * 60 * kSecond);
  // Both sides share the stored second 59, so the whole 1.5 seconds shows up in the nanoseconds.
  EXPECT_EQ(time(23, 59, 59, 1'500'000'000).nanos_since(time(23, 59, 59)), 1'500'000'000);
  EXPECT_EQ(time(12, 0, 0, 1).nanos_since(time(12, 0, 0)), 1);
}

TEST(DateTimeTest, CheckedAddition) {
  struct Case {
    DateTime start;
    i128 nanos;
    std::optional<DateTime> expected;
  };
  // Halfway through the leap second, so half a second either way reaches its edges.
  const DateTime leap{date(2016, 12, 31), time(23, 59, 59, 1'500'000'000)};
  // Carries go into the date, with none as the answer past either end of the calendar. The 128-bit
  // extremes must not overflow when the time of day is added in. From the leap second, 500'000'000
  // forward reaches midnight of the next day; the same step back reaches its start at
  // 1'000'000'000, and one nanosecond more falls into the ordinary second 59.
  const Case cases[] = {
      {{date(2024, 2, 29), time(10, 0, 0)}, 36 * kHour, DateTime{date(2024, 3, 1), time(22, 0, 0)}},
      {{date(2024, 3, 1), time(0, 0, 0)}, -1, DateTime{date(2024, 2, 29), time(23, 59, 59, 999'999'999)}},
      {{date(9999, 12, 31), time(0, 0, 0)}, 24 * kHour, DateTime{date(10000, 1, 1), time(0, 0, 0)}},
      {{Date::max(), time(23, 59, 59, 999'999'999)}, 1, std::nullopt},
      {{Date::min(), time(0, 0, 0)}, -1, std::nullopt},
      {{Date::min(), time(0, 0, 0)}, 0, DateTime{Date::min(), time(0, 0, 0)}},
      {{date(2024, 1, 1), time(0, 0, 0)}, std::numeric_limits<i128>::max(), std::nullopt},
      {{date(2024, 1, 1), time(0, 0, 0)}, std::numeric_limits<i128>::min(), std::nullopt},
      {leap, 0, leap},
      {leap, 499'999'999, DateTime{date(2016, 12, 31), time(23, 59, 59, 1'999'999'999)}},
      {leap, 500'000'000, DateTime{date(2017, 1, 1), time(0, 0, 0)}},
      {leap, -500'000'000, DateTime{date(2016, 12, 31), time(23, 59, 59, 1'000'000'000)}},
      {leap, -500'000'001, DateTime{date(2016, 12, 31), time(23, 59, 59, 999'999'999)}},
  };
  for (const auto& c : cases) {
    const auto result = c.start.checked_add(c.nanos);
    EXPECT_EQ(result, c.expected) << c.start.to_string() << " + " << static_cast<int64_t>(c.nanos) << " gave "
                                  << (result ? result->to_string() : "none");
  }
}

TEST(DateTimeTest, ExactDifferences) {
  const DateTime a{date(2024, 3, 1), time(0, 0, 0)};
  const DateTime b{date(2024, 2, 29), time(12, 0, 0, 1)};
  // Noon plus one nanosecond on 29 February is one nanosecond short of 12 hours before midnight.
  EXPECT_EQ(a.nanos_since(b), 12 * kHour - 1);
  EXPECT_EQ(b.nanos_since(a), -(12 * kHour - 1));
  const DateTime lo{Date::min(), time(0, 0, 0)};
  const DateTime hi{Date::max(), time(23, 59, 59, 999'999'999)};
  // About 1.65 * 10^22 nanoseconds, far beyond 64 bits, which is why differences and steps use
  // i128.
  const i128 whole_range = hi.nanos_since(lo);
  // Adding a difference back must give the other end exactly, in both directions.
  EXPECT_EQ(lo.checked_add(whole_range), hi);
  EXPECT_EQ(hi.checked_add(-whole_range), lo);
}

TEST(DateTimeTest, DebugTextAndOrder) {
  EXPECT_EQ((DateTime{date(2024, 2, 29), time(13, 5, 0)}).to_string(), "2024-02-29T13:05:00");
  EXPECT_EQ((DateTime{date(-44, 3, 15), time(23, 59, 59, 1'000'000'001)}).to_string(), "-0044-03-15T23:59:60.000000001");
  // The date decides before the time: 23:00 on the first comes before 01:00 on the second.
  EXPECT_LT((DateTime{date(2024, 1, 1), time(23, 0, 0)}), (DateTime{date(2024, 1, 2), time(1, 0, 0)}));
}

TEST(CalendarNamesTest, NamesAndLookups) {
  // Months are numbered from 1 but weekdays from 0 for Monday, and a number out of range gives an
  // empty name.
  EXPECT_EQ(month_name(1), "January");
  EXPECT_EQ(month_name(12), "December");
  EXPECT_EQ(month_abbreviation(9), "Sep");
  EXPECT_EQ(weekday_name(0), "Monday");
  EXPECT_EQ(weekday_abbreviation(6), "Sun");
  EXPECT_EQ(month_name(0), "");
  EXPECT_EQ(weekday_name(7), "");

  // A name matches in full or as its three-letter abbreviation, in either case. Other shortenings
  // such as "Sept" and longer text are refused.
  const std::pair<const char*, std::optional<uint32_t>> months[] = {
      {"January", 1}, {"jan", 1}, {"DECEMBER", 12}, {"sEp", 9}, {"Sept", std::nullopt}, {"", std::nullopt},
      {"Ja", std::nullopt}, {"Januaryx", std::nullopt}};
  for (const auto& [name, expected] : months) EXPECT_EQ(month_from_name(name), expected) << name;
  const std::pair<const char*, std::optional<uint32_t>> weekdays[] = {
      {"mon", 0}, {"Monday", 0}, {"SUNDAY", 6}, {"thu", 3}, {"Thurs", std::nullopt}, {"mo", std::nullopt}};
  for (const auto& [name, expected] : weekdays) EXPECT_EQ(weekday_from_name(name), expected) << name;
}

TEST(ClockTest, LocalAndUniversalClocksAgreeOnTheDay) {
  // Reading the date before and after brackets the middle reading, so the test still passes when
  // midnight falls between the calls.
  const Date before = today_local();
  const DateTime now = now_local();
  const Date after = today_local();
  EXPECT_LE(before, now.date);
  EXPECT_LE(now.date, after);
  // Within a day and a bit of the UTC date, whatever the zone.
  const i128 utc = now_utc_nanos();
  // The division truncates toward zero, which equals rounding down for clock values after 1970.
  const auto utc_days = static_cast<int64_t>(utc / kNanosPerDay);
  // Time zones lie at most 14 hours from UTC, so the local date is the same day or a neighbour.
  EXPECT_LE(std::abs(now.date.days_since_epoch() - utc_days), 1);
  // Needs a machine whose clock is set; one reset to 1970 fails here.
  EXPECT_GE(now.date.year(), 2024);
}

}  // namespace
}  // namespace zelk::values
