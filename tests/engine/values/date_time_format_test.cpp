// strftime-style formatting and strict parsing of calendar values.
#include "engine/values/date_time_format.h"

#include <gtest/gtest.h>

namespace zelk::values {
namespace {

// Formats dates and times by strftime-style patterns, checks which patterns are refused and why,
// and reads text back strictly. Formatting takes an optional date and an optional time, and a
// directive that needs the absent one makes the whole pattern fail. Parsing gives an empty
// optional unless text and pattern match to the end and the value exists. The last test ties both
// sides together by reading back what to_string writes. The two helpers unwrap with value(), so an
// impossible date or time in a table throws instead of slipping through.
Date date(int32_t y, uint32_t m, uint32_t d) { return Date::from_ymd(y, m, d).value(); }
// Nanoseconds may go beyond a full second to stand for a leap second: second 59 with 1'500'000'000
// is 60.5.
Time time(uint32_t h, uint32_t m, uint32_t s, uint32_t nanos = 0) { return Time::from_hms_nano(h, m, s, nanos).value(); }

TEST(CalendarFormatTest, Directives) {
  struct Case {
    std::optional<Date> date;
    std::optional<Time> time;
    const char* pattern;
    const char* expected;
  };
  // Day 65 is 31 + 29 + 5, as 2024 is a leap year.
  const Date d = date(2024, 3, 5);  // a Tuesday, day 65
  const Time t = time(14, 5, 7, 250'000'000);
  // For negative years the century rounds down, so that %y stays positive: -44 is century -1 with
  // 56 left over, since -100 + 56 = -44. The plain %.f prints no fraction at all or the shortest
  // of 3, 6 and 9 digits that loses nothing, while %.3f cuts to its width. %s treats the values as
  // UTC: day 19787 times 86400 plus 50707 seconds gives 1709647507. 1 January 2024 is a Monday, so
  // %U is still 00 until the first Sunday, the 7th.
  const Case cases[] = {
      {d, {}, "%d/%m/%Y", "05/03/2024"},
      {d, {}, "%Y-%m-%d", "2024-03-05"},
      {d, {}, "%F", "2024-03-05"},
      {d, {}, "%A %a %B %b %h", "Tuesday Tue March Mar Mar"},
      {d, {}, "%e|%-d|%_m|%-m|%0e", " 5|5| 3|3|05"},
      {d, {}, "%j %u %w %y %C", "065 2 2 24 20"},
      {d, {}, "%D %x %v", "03/05/24 03/05/24  5-Mar-2024"},
      {d, {}, "100%% %t%n", "100% \t\n"},
      {d, {}, "no directives, ünïcödé", "no directives, ünïcödé"},
      {d, {}, "", ""},
      // Years beyond four digits keep the sign of debug text.
      {date(10000, 1, 1), {}, "%Y", "+10000"},
      {date(-44, 3, 15), {}, "%Y|%-Y|%_Y|%C|%y", "-0044|-44| -44|-1|56"},
      {date(7, 1, 1), {}, "%Y|%-Y|%_Y", "0007|7|   7"},
      // Week numbers: Sunday- and Monday-based, and ISO.
      {date(2024, 1, 1), {}, "%U %W %V %G %g", "00 01 01 2024 24"},
      {date(2024, 1, 7), {}, "%U %W", "01 01"},
      {date(2024, 12, 30), {}, "%V %G", "01 2025"},
      {date(2021, 1, 1), {}, "%V %G %g", "53 2020 20"},
      {{}, t, "%H:%M:%S", "14:05:07"},
      {{}, t, "%T|%R|%X", "14:05:07|14:05|14:05:07"},
      {{}, t, "%I %l %p %P %r", "02  2 PM pm 02:05:07 PM"},
      {{}, time(0, 0, 0), "%I %k %p", "12  0 AM"},
      {{}, time(12, 0, 0), "%I %p", "12 PM"},
      {{}, t, "%.f|%.3f|%.6f|%.9f|%3f|%6f|%9f|%f", ".250|.250|.250000|.250000000|250|250000|250000000|250000000"},
      {{}, time(1, 2, 3), "%S%.f", "03"},
      {{}, time(1, 2, 3, 123'456'789), "%.f|%.3f", ".123456789|.123"},
      {{}, time(1, 2, 3, 123'456'000), "%.f", ".123456"},
      {{}, time(23, 59, 59, 1'500'000'000), "%H:%M:%S%.f", "23:59:60.500"},
      {d, t, "%Y-%m-%d %H:%M:%S%.f", "2024-03-05 14:05:07.250"},
      {d, t, "%c", "Tue Mar  5 14:05:07 2024"},
      {d, t, "%s", "1709647507"},
      {date(1969, 12, 31), time(23, 59, 59), "%s", "-1"},
  };
  for (const auto& c : cases) {
    auto text = format_calendar(c.pattern, c.date, c.time);
    // Fatal, since reading an empty optional on the next line would be undefined.
    ASSERT_TRUE(text) << c.pattern;
    EXPECT_EQ(*text, c.expected) << c.pattern;
  }
}

TEST(CalendarFormatTest, PatternsThatCannotRender) {
  struct Case {
    std::optional<Date> date;
    std::optional<Time> time;
    const char* pattern;
    CalendarFormatProblem problem;
    const char* directive;
  };
  const Date d = date(2024, 3, 5);
  const Time t = time(14, 5, 7);
  // The directive that fails is reported as it stands in the pattern: %T and %c name themselves,
  // not a part they expand to, and "%Y %H" gets past %Y before it stops. For an unknown directive
  // the text ends at the first character that fits nothing, so "%4f" gives "%4", and "%é" keeps
  // the whole UTF-8 character.
  const Case cases[] = {
      {d, {}, "%Y %H", CalendarFormatProblem::NeedsTime, "%H"},
      {d, {}, "%T", CalendarFormatProblem::NeedsTime, "%T"},
      {d, {}, "%.3f", CalendarFormatProblem::NeedsTime, "%.3f"},
      {d, {}, "%c", CalendarFormatProblem::NeedsTime, "%c"},
      {{}, t, "%d", CalendarFormatProblem::NeedsDate, "%d"},
      {{}, t, "%s", CalendarFormatProblem::NeedsDate, "%s"},
      {d, t, "%z", CalendarFormatProblem::NeedsTimeZone, "%z"},
      {d, t, "%Z", CalendarFormatProblem::NeedsTimeZone, "%Z"},
      {d, t, "%::z", CalendarFormatProblem::NeedsTimeZone, "%::z"},
      {d, t, "%+", CalendarFormatProblem::NeedsTimeZone, "%+"},
      {d, t, "%Q", CalendarFormatProblem::UnknownDirective, "%Q"},
      {d, t, "%4f", CalendarFormatProblem::UnknownDirective, "%4"},
      {d, t, "ends in %", CalendarFormatProblem::UnknownDirective, "%"},
      {d, t, "ends in %-", CalendarFormatProblem::UnknownDirective, "%-"},
      {d, t, "%é", CalendarFormatProblem::UnknownDirective, "%é"},
  };
  for (const auto& c : cases) {
    std::string out;
    // This variant says what went wrong. What it leaves in the output string after a failure isn't
    // pinned here.
    auto outcome = format_calendar_to(out, c.pattern, c.date, c.time);
    EXPECT_EQ(outcome.problem, c.problem) << c.pattern;
    EXPECT_EQ(outcome.directive, c.directive) << c.pattern;
    // The short form has to refuse the same patterns, but gives only an empty optional.
    EXPECT_FALSE(format_calendar(c.pattern, c.date, c.time)) << c.pattern;
  }
}

TEST(CalendarParseTest, Dates) {
  // Month and day take one or two digits; a year takes at least four, with an optional sign. An
  // impossible date is refused and not rolled over, so 29 February 2023 doesn't become 1 March.
  // The year 1234567890 would fit 32 bits but lies far outside the calendar's range.
  const std::pair<const char*, std::optional<Date>> cases[] = {
      {"2024-02-29", date(2024, 2, 29)},
      {"2024-3-9", date(2024, 3, 9)},
      {"0044-03-15", date(44, 3, 15)},
      {"-0044-03-15", date(-44, 3, 15)},
      {"+10000-01-01", date(10000, 1, 1)},
      {"10000-01-01", date(10000, 1, 1)},
      {"-262144-01-01", Date::min()},
      {"+262143-12-31", Date::max()},
      {"+262144-01-01", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},
      {"2024-01-32", std::nullopt},
      {"24-01-01", std::nullopt},     // a year needs four digits
      {"2024-001-01", std::nullopt},  // at most two month digits
      {"2024-01-01 ", std::nullopt},  // nothing may follow
      {" 2024-01-01", std::nullopt},
      {"2024/01/01", std::nullopt},
      {"2024-01-", std::nullopt},
      {"", std::nullopt},
      {"２０２４-01-01", std::nullopt},  // only ASCII digits
      {"1234567890-01-01", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_date(text, "%Y-%m-%d"), expected) << text;
}

TEST(CalendarParseTest, Times) {
  // Second 60 is read as a leap second and stored as 59 plus a full second of nanoseconds, so
  // "23:59:60.25" holds 1'250'000'000; 61 is refused. The fraction may be missing, but a point
  // must be followed by one to nine digits, scaled to nanoseconds: ".5" is 500'000'000.
  const std::pair<const char*, std::optional<Time>> cases[] = {
      {"14:05:07", time(14, 5, 7)},
      {"14:05:07.5", time(14, 5, 7, 500'000'000)},
      {"14:05:07.000000001", time(14, 5, 7, 1)},
      {"9:5:7", time(9, 5, 7)},
      {"23:59:60", time(23, 59, 59, 1'000'000'000)},
      {"23:59:60.25", time(23, 59, 59, 1'250'000'000)},
      {"14:05:07.", std::nullopt},
      {"14:05:07.1234567890", std::nullopt},
      {"14:05", std::nullopt},
      {"24:00:00", std::nullopt},
      {"12:60:00", std::nullopt},
      {"12:00:61", std::nullopt},
      {"12:00:00,5", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_time(text, "%H:%M:%S%.f"), expected) << text;
  // A pattern without seconds leaves them at zero, but it doesn't allow them in the text.
  EXPECT_EQ(parse_time("14:05", "%H:%M"), time(14, 5, 0));
  EXPECT_FALSE(parse_time("14:05:00", "%H:%M"));
}

TEST(CalendarParseTest, DateTimes) {
  const DateTime expected{date(2024, 3, 9), time(14, 5, 7, 250'000'000)};
  EXPECT_EQ(parse_datetime("2024-03-09T14:05:07.25", "%Y-%m-%dT%H:%M:%S%.f"), expected);
  EXPECT_EQ(parse_datetime("2024-03-09 14:05:07.25", "%Y-%m-%d %H:%M:%S%.f"), expected);
  // Literal characters must match exactly: a space doesn't stand for the "T", and in the next line
  // one space doesn't cover two.
  EXPECT_FALSE(parse_datetime("2024-03-09T14:05:07.25", "%Y-%m-%d %H:%M:%S%.f"));
  EXPECT_FALSE(parse_datetime("2024-03-09  14:05:07", "%Y-%m-%d %H:%M:%S%.f"));
  // The pattern's seconds are required; only the fraction may be left out.
  EXPECT_FALSE(parse_datetime("2024-03-09 14:05", "%Y-%m-%d %H:%M:%S%.f"));
  EXPECT_EQ(parse_datetime("2024-03-09 14:05", "%Y-%m-%d %H:%M"), (DateTime{date(2024, 3, 9), time(14, 5, 0)}));
  EXPECT_FALSE(parse_datetime("2023-02-29 14:05", "%Y-%m-%d %H:%M"));
  EXPECT_FALSE(parse_datetime("2024-03-09", "%Y-%m-%d"));  // no time of day
  // "%%" reads one percent sign.
  EXPECT_EQ(parse_date("100% 2024-03-09", "100%% %Y-%m-%d"), date(2024, 3, 9));
  // The date is read in full, yet the lone percent sign at the end of the pattern spoils it.
  EXPECT_FALSE(parse_date("2024-03-09", "%Y-%m-%d%"));
  EXPECT_FALSE(parse_date("2024-03-09 Sat", "%Y-%m-%d %a"));  // names are not read
}

TEST(CalendarParseTest, DebugTextsReadBack) {
  // Chosen for the forms that are hardest to read back: signed years at both ends of the range, a
  // single nanosecond that needs nine digits, and the last nanosecond of a leap second.
  const DateTime values[] = {
      {date(2024, 2, 29), time(13, 5, 0)},
      {date(-44, 3, 15), time(0, 0, 0, 1)},
      {Date::max(), time(23, 59, 59, 1'999'999'999)},
      {Date::min(), time(12, 30, 0, 123'000)},
  };
  for (const auto& v : values) {
    EXPECT_EQ(parse_datetime(v.to_string(), "%Y-%m-%dT%H:%M:%S%.f"), v) << v.to_string();
    EXPECT_EQ(parse_date(v.date.to_string(), "%Y-%m-%d"), v.date);
    EXPECT_EQ(parse_time(v.time.to_string(), "%H:%M:%S%.f"), v.time);
  }
}

}  // namespace
}  // namespace zelk::values
